#pragma once

#include <QString>
#include <QtGlobal>

// One node of a tree as plain data: what the session store writes and reads
// back, and what the tree model builds a restored tree from. Ids are unique
// within one tree and never reused; 0 stands for "no node".
struct TNodeRecord
{
    quint64 id = 0;
    quint64 parentId = 0; // 0: a root node
    int position = 0;     // index among its siblings
    QString url;
    QString title;
    QString customCaption;
    int iconIndex = 0;
    bool unread = false;
    bool expanded = false;

    friend bool operator==(const TNodeRecord &, const TNodeRecord &) = default;
};

// The largest id a restored tree may hold. New ids count on from the largest
// one, and must never wrap round to one in use: this leaves room for more
// nodes than any tree will ever be given (and keeps ids positive as SQLite's
// signed integers).
constexpr quint64 MaxNodeId = quint64(1) << 62;
