#pragma once

#include <QList>
#include <QtGlobal>

namespace ostrel {

// A fixed generator, so that the demo's files are the same on every platform.
class DemoRandom {
public:
    explicit DemoRandom(quint32 seed) : m_state(seed * 2654435761u + 1) {}
    quint32 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int below(int n) { return int(next() % quint32(n)); }
    template <typename T>
    const T& pick(const QList<T>& list) { return list[below(int(list.size()))]; }

private:
    quint32 m_state;
};

} // namespace ostrel
