#pragma once

#include "platform/db/drivers/TSqlDialect.h"

#include <memory>

class TConnectionString;

// The one place that knows every driver: which one a connection string asks for.
class TDriverChoice
{
public:
    // The driver (its dialect and Qt driver) for a connection string's "Provider" (and
    // "Driver"). Throws EDatabaseError for an unknown provider.
    static std::unique_ptr<TSqlDialect> ForConnectionString(const TConnectionString &cs);
};
