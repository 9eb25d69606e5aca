#include "ITreeObject.h"

// Tree nodes are owned by their tree, never by a Qt object parent.
ITreeObject::ITreeObject() : QObject(nullptr) {}
ITreeObject::~ITreeObject() = default;
