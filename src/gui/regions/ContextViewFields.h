#pragma once

#include <QString>

#include <optional>

class QLineEdit;
class QObject;
class QSlider;

// The slider-and-field pairs of the region context panels, which show one whole number twice.
namespace contextfields {

// The value a slider or its line edit sent, the other of the pair following it: the slider's
// value, written into the field; or the field's number kept within the slider's range, which
// the field then shows and to which the slider is moved without reporting it, so one typed value
// is one edit. Text that is no whole number is refused: nothing, and the field shows the
// slider's value again. Nothing for another sender or none.
std::optional<int> sentValue(const QObject *sender, QSlider *slider, QLineEdit *field);

// The folder of the program's icons, ending in "/".
QString imagesFolder();

} // namespace contextfields
