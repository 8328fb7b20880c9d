/*
 * Holds one data set and a list of control links, and passes each notice from the data set to
 * every link. setDataSet detaches from the old data set and attaches to the new one, so the data
 * set knows which sources to notify; links are plain pointers the source does not own.
 */
#include "DataSource.h"

#include "DataSet.h"

#include <algorithm>

namespace ostrel {

DataSource::~DataSource()
{
    // A source destroyed while bound first asks its data set to drop it.
    if (m_dataSet)
        m_dataSet->detach(this);
}

void DataSource::setDataSet(DataSet* dataSet)
{
    // Setting the same data set again does nothing and notifies no link.
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detach(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attach(this);
    // Runs for a null data set too, so links hear of unbinding as well as binding.
    activeChanged();
}

void DataSource::addLink(DataLink* link)
{
    // Adding a link twice keeps one entry, so each notice reaches a control once.
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void DataSource::removeLink(DataLink* link)
{
    // Removing a link not in the list does nothing.
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

// Notices go to a copy of the list: a control may unlink itself meanwhile.
void DataSource::activeChanged()
{
    for (DataLink* link : std::vector<DataLink*>(m_links))
        link->activeChanged();
}

void DataSource::dataSetChanged()
{
    for (DataLink* link : std::vector<DataLink*>(m_links))
        link->dataSetChanged();
}

void DataSource::recordChanged(Field* field)
{
    for (DataLink* link : std::vector<DataLink*>(m_links))
        link->recordChanged(field);
}

void DataSource::editingChanged()
{
    for (DataLink* link : std::vector<DataLink*>(m_links))
        link->editingChanged();
}

void DataSource::updateData()
{
    for (DataLink* link : std::vector<DataLink*>(m_links))
        link->updateData();
}

} // namespace ostrel
