#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// A zip archive of stored (not deflated) entries, built by hand, for tests
// that need an XLSX file of a shape the program itself never writes.
inline QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    static quint32 table[256];
    if (!table[1])
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (char b : bytes)
            c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };
    const auto le = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xFF));
    };
    QByteArray out;
    QByteArray directory;
    for (const auto& [name, data] : entries) {
        const quint32 crc = crc32(data);
        const quint32 offset = quint32(out.size());
        QByteArray common;
        le(common, 20, 2);   // version needed
        le(common, 0, 2);    // flags
        le(common, 0, 2);    // stored
        le(common, 0, 2);    // time
        le(common, 0x21, 2); // date: 1/1/1980
        le(common, crc, 4);
        le(common, quint32(data.size()), 4);
        le(common, quint32(data.size()), 4);
        le(common, quint32(name.size()), 2);
        le(common, 0, 2); // extra
        le(out, 0x04034b50, 4);
        out += common + name + data;
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2); // made by
        directory += common;
        le(directory, 0, 2); // comment
        le(directory, 0, 2); // disk
        le(directory, 0, 2); // internal attributes
        le(directory, 0, 4); // external attributes
        le(directory, offset, 4);
        directory += name;
    }
    const quint32 start = quint32(out.size());
    out += directory;
    le(out, 0x06054b50, 4);
    le(out, 0, 2);
    le(out, 0, 2);
    le(out, quint32(entries.size()), 2);
    le(out, quint32(entries.size()), 2);
    le(out, quint32(directory.size()), 4);
    le(out, start, 4);
    le(out, 0, 2);
    return out;
}
