/*
 * Defines the abstract bar's constructor and destructor, which add nothing to the base's.
 */
#include "ImageZoomToolBar.h"

ImageZoomToolBar::ImageZoomToolBar(QWidget *parent) : HotnessToolBar(parent) {}

ImageZoomToolBar::~ImageZoomToolBar() = default;
