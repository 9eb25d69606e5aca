#pragma once

// The layer panel of the top tool bar's layers tool and the context panels of every layer and
// region kind, which the layer panel and the region items' pop-ups make.
void installRegionPanels();
