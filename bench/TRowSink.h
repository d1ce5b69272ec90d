#pragma once

#include <string>

// Where the generated rows of one table go: the values of a row column by column, then Row().
// Failures throw std::runtime_error.
class TRowSink
{
public:
    virtual ~TRowSink() = default;

    virtual TRowSink &Add(int value) = 0;
    virtual TRowSink &Add(const std::string &text) = 0;
    virtual void Row() = 0;
    // Writes what is still held back; called once, after the last row.
    virtual void Finish() = 0;
};
