#pragma once

// Each start-up step that installs a service logs "Start-up step: <name>" as it runs, so that the
// order, which later steps rely on, can be read from the log and checked.
void startupStep(const char *name);
