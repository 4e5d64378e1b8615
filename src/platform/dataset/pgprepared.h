#pragma once
// TPgPrepared: the statements a PostgreSQL connection of the program's driver
// keeps prepared under names of its own (PgDriver's pipelines and single
// statements). A pipeline's text is prepared the first time it goes, in the
// same pipeline as its run, and run by its name after that, so the server
// parses and plans it once a connection.
//
//   * A name counts as prepared only once its preparation's answer was read as
//     successful (Add): a pipeline that failed before it leaves none behind.
//   * The set holds at most a given number of names. A pipeline started
//     outside a transaction makes room by dropping the least lately used names
//     (their DEALLOCATE goes ahead of the pipeline's statements, in a part of
//     its own, so that its failure cannot touch them); inside a transaction, a
//     text that finds no room goes unnamed.
//   * A single statement's text is prepared the second time the connection
//     sends it (SeenBefore), with that run in a pipeline of its own, so that
//     texts sent once (schema changes, texts with their values written in)
//     take no name.
//   * Forget(): the connection is gone or replaced, its names with it;
//     DropAll(): the names are stale (a table they read changed its columns).
// Used on the connection's own thread only.

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <list>
#include <utility>
#include <vector>

class TPgPrepared {
public:
    explicit TPgPrepared(int most) : m_most(most) {}

    // A pipeline begins: the names it uses are not dropped to make room for
    // its own new texts.
    void StartPipeline() { ++m_pipeline; }
    // The name text is prepared under (marked as used now), or empty.
    QByteArray Find(const QByteArray &text);
    // A new name for a text to prepare in this pipeline, or empty when there
    // is no room for it: coming more texts are already to be prepared in it;
    // mayDrop: names may be dropped to make room (outside a transaction).
    QByteArray Reserve(int coming, bool mayDrop);
    // Whether text went before (it is noted now). Only the texts' hashes are
    // noted, at most 2 × SeenMost of them: the older half goes when the newer
    // one is full.
    bool SeenBefore(const QByteArray &text);
    // Whether a new name can be had: mayDrop, outside a transaction, or the
    // set has room without dropping any.
    bool HasRoom(bool mayDrop) const { return mayDrop || Size() + int(m_drops.size()) < m_most; }
    // text was prepared under name (its answer read as successful).
    void Add(const QByteArray &text, const QByteArray &name);
    // The names to drop on the server (DEALLOCATE), taken from the set.
    std::vector<QByteArray> TakeDrops() { return std::exchange(m_drops, {}); }
    // A drop that did not succeed: tried again with the next pipeline's.
    void DropLater(const QByteArray &name) { m_drops.push_back(name); }
    // Every name forgotten (the connection is gone, or its names are).
    void Forget();
    // Every name taken from the set and dropped on the server with a coming
    // pipeline (a table changed under them: each text is prepared anew).
    void DropAll();

    int Size() const { return int(m_byText.size()); }
    int Most() const { return m_most; }

    static constexpr int SeenMost = 1000;

private:
    struct TEntry {
        QByteArray text;
        QByteArray name;
        quint64 pipeline = 0;   // the pipeline that used it last
    };
    const int m_most;
    quint64 m_pipeline = 0;
    quint64 m_named = 0;               // names given so far (never used twice)
    std::list<TEntry> m_used;           // the most lately used first
    QHash<QByteArray, std::list<TEntry>::iterator> m_byText;
    std::vector<QByteArray> m_drops;   // dropped from the set, still on the server
    QSet<size_t> m_seen, m_seenEarlier;   // the hashes of texts that went, the newer half first
};
