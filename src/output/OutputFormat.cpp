#include "OutputFormat.h"

OutputFormat::~OutputFormat() = default;

FileOutputFormat::~FileOutputFormat() = default;

OutputList::~OutputList()
{
    while (!isEmpty())
        delete takeFirst();
}
