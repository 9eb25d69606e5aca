#pragma once

class CPresetsDataModel;
class CPresetsItem;

// What a presets controller asks of the view that made it (the presets panel, a preset chooser
// of the import dialog, the output settings or the print dialog). GUI thread only.
class IPresetsWidget
{
public:
    virtual ~IPresetsWidget() = default;
    // The list of presets shown in the presets menu changed.
    virtual void menuUpdated() = 0;
    // The item selected in the view, or null.
    virtual CPresetsItem *selectedItem() = 0;
    // The items from first to last changed; null and null for the whole tree.
    virtual void dataItemChanged(CPresetsItem *first, CPresetsItem *last) = 0;
    // Drops the view's preset selection.
    virtual void deselect() = 0;
    // Whether the view lets the user rename, drag and remove presets.
    virtual bool inManageMode() const = 0;
    // The view's tree model; null while it has none.
    virtual CPresetsDataModel *dataModel() const = 0;
    // Expands the view's folders by the items' expanded flags.
    virtual void expandPresets() = 0;
};
