#pragma once

#include <QString>

#include <optional>

class QLineEdit;
class QObject;
class QSlider;

// The slider-and-field pairs of the region context panels, which show one whole number twice.
namespace contextfields {

// The value a slider or its line edit sent, the other of the pair following it: the slider's
// value, written into the field; or the field's number (text that is no whole number reads as
// 0), lowered to the slider's maximum when capped, to which the slider is moved without
// reporting it, so one typed value is one edit. Nothing for another sender or none.
std::optional<int> sentValue(const QObject *sender, QSlider *slider, QLineEdit *field, bool capped = false);

// The folder of the program's icons, ending in "/".
QString imagesFolder();

} // namespace contextfields
