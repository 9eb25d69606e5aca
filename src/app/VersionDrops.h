#pragma once

// Versions dropped on a folder of the folder tree are copied or moved there by the catalogue
// edit command; start-up installs its maker into the tree.
void installVersionDrops();
