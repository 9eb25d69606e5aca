#pragma once

#include <functional>

class BatchQueue;

// Fills the global batch list at start-up: every "*.batch" file of the batches folder in the user
// home, in the order of their names ignoring case, then the internal queues (preview building,
// "Save As", download, then those registered below, in order), whether or not the folder exists.
// Each file read is announced as "added batch: " and the queue's name for 4 s; a queue whose
// name for the current language is empty, or whose file could not be read, is deleted instead
// of being listed.
void loadAllBatchQueues();

// An internal queue that batch output's later parts add (the round trip), by its instance
// operation; loadAllBatchQueues lists it after the download queue.
void registerInternalBatchQueue(std::function<BatchQueue *()> instance);
