/*
 * Attaches a control's link to a data source and finds the named field in the source's data set,
 * only while that set is open.
 */
#include "FieldBinding.h"

#include "DataSet.h"
#include "DataSource.h"

namespace ostrel {

FieldBinding::~FieldBinding()
{
    if (m_source)
        m_source->removeLink(m_control);
}

void FieldBinding::setDataSource(DataSource* source)
{
    // The link leaves the old source before joining the new one, so one source at a time notifies
    // it.
    if (m_source)
        m_source->removeLink(m_control);
    m_source = source;
    if (m_source)
        m_source->addLink(m_control);
}

DataSet* FieldBinding::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

Field* FieldBinding::field() const
{
    DataSet* ds = dataSet();
    return ds && ds->isActive() ? ds->findField(m_fieldName) : nullptr;
}

} // namespace ostrel
