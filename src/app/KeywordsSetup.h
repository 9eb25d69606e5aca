#pragma once

class CKeywordsController;

// The keyword tree of the run: read from the user home's keywords file once the main window
// exists, so that the keywords' shortcuts become its actions; written back at shut-down when it
// changed, before the window goes. Logs "Keywords: " with the number of keywords, the file and the
// shortcut actions made, which the start-up test reads.
void startKeywords();
void stopKeywords();
// Null before startKeywords and after stopKeywords.
CKeywordsController *keywordsController();
