#pragma once

#include "platform/db/dataset/TDataSet.h"

#include <QList>

#include <initializer_list>
#include <vector>

// Counts the posts of each of these datasets through their AfterPost event, which it holds
// while it lives.
class PostCounter
{
public:
    PostCounter(std::initializer_list<TDataSet *> dataSets)
        : m_dataSets(dataSets), m_counts(int(dataSets.size()), 0)
    {
        for (int i = 0; i < int(m_dataSets.size()); ++i)
            m_dataSets[i]->SetAfterPost([this, i](TDataSet &) { ++m_counts[i]; });
    }
    ~PostCounter()
    {
        for (TDataSet *dataSet : m_dataSets)
            dataSet->SetAfterPost(nullptr);
    }
    PostCounter(const PostCounter &) = delete;
    PostCounter &operator=(const PostCounter &) = delete;

    QList<int> Counts() const { return m_counts; }

private:
    std::vector<TDataSet *> m_dataSets;
    QList<int> m_counts;
};
