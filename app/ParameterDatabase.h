#pragma once

namespace nb {

// The parameter database as a setup session uses it: connected when a version-3
// setup is loaded, and asked whether it holds the stations, sensors and groups
// (a save may then leave them out of the file).
class IParameterDatabase {
public:
    virtual ~IParameterDatabase() = default;
    // Connects; false on failure (the load then fails).
    virtual bool Connect() = 0;
    virtual bool Connected() const = 0;
};

// No data server is configured: there is nothing to connect, and the stations,
// sensors and groups stay in the setup file.
class TNoParameterDatabase : public IParameterDatabase {
public:
    bool Connect() override { return true; }
    bool Connected() const override { return false; }
};

} // namespace nb
