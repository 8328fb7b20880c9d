#pragma once

#include <QString>

#include <functional>

class QGroupBox;
class QWidget;

namespace ostrel {

class DataSource;

// The authority and the resolution printed at the head of the documents, two
// edits on tEnte that store their value as each is left.
QGroupBox* addAuthorityHeader(QWidget* parent, const QString& title, DataSource& source,
                              const std::function<void()>& onExit);

} // namespace ostrel
