// Sets an environment variable for a scope and puts back what was there, for
// tests that choose what a library reads from the environment (SDL's audio
// driver and its capture file, for example).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Nerova::Fixtures {

class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* before = std::getenv(name)) {
            m_before = before;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope()
    {
        if (m_before) {
            setenv(m_name.c_str(), m_before->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_before;
};

} // namespace Nerova::Fixtures
