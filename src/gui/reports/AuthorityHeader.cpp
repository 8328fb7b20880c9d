/*
 * Builds a titled group box with two labelled edits, "Ente" and "Deliberazione", on the given data
 * source; the column name is also the label's text, and both edits share the one onExit callback.
 */
#include "AuthorityHeader.h"

#include "gui/workspace/DBEditRev.h"

#include <QGroupBox>
#include <QLabel>

namespace ostrel {

QGroupBox* addAuthorityHeader(QWidget* parent, const QString& title, DataSource& source,
                              const std::function<void()>& onExit)
{
    auto* header = new QGroupBox(title, parent);
    const std::pair<const char*, const char*> authority[] = {{"DBEditEnte", "Ente"},
                                                             {"DBEditDeliberazione", "Deliberazione"}};
    // i=0 places the Ente label at x=10 and i=1 places the Deliberazione label at x=330, each
    // label at y=18 with its edit below at y=36.
    for (int i = 0; i < 2; ++i) {
        const auto& [name, column] = authority[i];
        auto* label = new QLabel(QString::fromLatin1(column), header);
        label->setGeometry(10 + i * 320, 18, 310, 18);
        auto* edit = new TDBEditRev(header);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(10 + i * 320, 36, 310, 24);
        edit->setDataSource(&source);
        edit->setDataField(QString::fromLatin1(column));
        // Each edit gets its own copy of the callback.
        edit->onExit = onExit;
    }
    return header;
}

} // namespace ostrel
