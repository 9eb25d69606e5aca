#pragma once

#include <QString>

// The image view's zoom steps, shared by the viewports that zoom by them and the cursor-mode tool
// bar that shows them: the factor 2^(i/2) for the indexes i from -10 to 6, index 0 being 1:1.
namespace ZoomSteps {

constexpr int kMinIndex = -10;
constexpr int kMaxIndex = 6;

// The factor of the index; indexes outside the table take the nearest step.
double factor(int index);
// The percentage shown for the index, halves rounded upwards ("71%" for index -1).
QString text(int index);

} // namespace ZoomSteps
