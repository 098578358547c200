#pragma once
// The operating-system services commands use, reached through CommandContext
// rather than globals so that tests can stand in their own.

#include <memory>

#include "platform/credentials.hpp"
#include "platform/disk_space.hpp"
#include "platform/locations.hpp"
#include "platform/processes.hpp"

namespace orlix::platform {

struct Platform {
    const CredentialStore& credentials;
    const SystemLocations& locations;
    const ProcessStarter& processes;
    const DiskSpace& disk_space;
};

// Owns the implementations of the system the launcher runs on.
class SystemPlatform {
public:
    SystemPlatform()
        : m_credentials(make_system_credential_store()),
          m_locations(make_system_locations()),
          m_processes(make_system_process_starter()),
          m_disk_space(make_system_disk_space()),
          m_platform{*m_credentials, *m_locations, *m_processes, *m_disk_space} {}
    SystemPlatform(const SystemPlatform&) = delete;
    SystemPlatform& operator=(const SystemPlatform&) = delete;

    const Platform& get() const { return m_platform; }

private:
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<SystemLocations> m_locations;
    std::unique_ptr<ProcessStarter> m_processes;
    std::unique_ptr<DiskSpace> m_disk_space;
    Platform m_platform;
};

}  // namespace orlix::platform
