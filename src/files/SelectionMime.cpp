#include "SelectionMime.h"

SelectionMime::SelectionMime(const SelectionList &source)
{
    m_list.beginChange();
    m_list.setList(source.visible());
    m_list.endChange();
}
