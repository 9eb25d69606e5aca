#include "ImageZoomToolBar.h"

ImageZoomToolBar::ImageZoomToolBar(QWidget *parent) : QToolBar(parent) {}

ImageZoomToolBar::~ImageZoomToolBar() = default;
