#pragma once

class CKeywordManager;
class CKeywordsController;

// The keyword manager of the run: made once the main window exists, so that the keywords'
// shortcuts become its actions, and handed to the globals object; it reads the user home's
// keywords and keyword-set files, and its window writes back at shut-down what changed, before
// the main window goes. Logs "Keywords: " with the number of keywords, the file and the shortcut
// actions made, and "Keyword sets: " with the number of sets and the file, which the start-up
// test reads.
void startKeywords();
void stopKeywords();
// Null before startKeywords and after stopKeywords.
CKeywordManager *keywordManager();
CKeywordsController *keywordsController();
