// Headers every test source reads: the program's common headers and GoogleTest.
#include "pch_library.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
