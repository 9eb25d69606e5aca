#pragma once

// A catalog opened during a run queues the sidecar writes its marked masters still owe; the own
// sidecar writer is woken for them as a change of settings wakes it. Installed once the writers
// have started: the catalogs the start opens are in the queue the writers' start reads.
void installSidecarWake();
