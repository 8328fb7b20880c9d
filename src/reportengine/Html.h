#pragma once

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringView>

namespace ostrel::html {

struct Attribute {
    QString name; // lower case
    QString value; // entities decoded
};

// One tag as the tokenizer read it; names are lower case.
struct Tag {
    QString name;
    QList<Attribute> attributes;
    bool closing = false;
    bool selfClosing = false;
    bool lasting = false; // kept by a TagCache: its address may be remembered

    bool has(QStringView attribute) const;
    QString value(QStringView attribute) const;
};

class Handler {
public:
    virtual ~Handler() = default;
    virtual void tag(const Tag& tag) = 0;
    // Text between tags, entities decoded, white space as written.
    virtual void text(QStringView text) = 0;
    virtual void comment(QStringView /*text*/) {}
};

// Tags read before, by their text: a report repeats the same few tags in
// every row. The tags handed out stay where they are while the cache lives.
// A template that writes data into its tags would fill it: past a limit,
// tags are read afresh each time.
class TagCache {
public:
    TagCache();
    ~TagCache();
    TagCache(const TagCache&) = delete;
    TagCache& operator=(const TagCache&) = delete;

    struct Entry {
        QString text;
        Tag tag;
    };
    const Entry* find(QStringView text) const;
    // nullptr once the cache is full.
    const Entry* insert(QStringView text, Tag tag);

private:
    QMultiHash<size_t, Entry*> m_index;
    QList<Entry*> m_entries;
};

// Reads HTML as templates write it, forgiving: a "<" that starts no tag is
// text, an unclosed comment or tag runs to the end. The content of <style>
// and <script> is skipped.
void read(QStringView html, Handler& handler, TagCache& cache);

QString decodeEntities(QStringView text);

} // namespace ostrel::html
