#pragma once

#include "OstrelKeltoCore/KeltoScope.hpp"
#include "TestSupport/TempDir.hpp"

#include <string>

namespace ostrel::testing {

/// A temporary home for one service: "home" with its Library, two application roots
/// ("Applications" beside the home, like "/Applications", and "home/Applications"), the state
/// folder "home/Library/Application Support/OstrelKelto" (not created) and the Trash
/// "home/.local/share/Trash".
struct ServiceHome {
    TempDir dir;
    std::string home = dir.mkdir("home");
    std::string applications = dir.mkdir("Applications");
    std::string userApplications = home + "/Applications";
    std::string state = home + "/Library/Application Support/OstrelKelto";
    std::string selfApp = applications + "/Ostrel Kelto.app";
    std::string trash = home + "/.local/share/Trash";

    KeltoScope scope() const {
        return KeltoScope(Url::file(home), {Url::file(applications), Url::file(userApplications)},
                          Url::file(state), Url::file(selfApp), Url::file(trash));
    }
    std::string journal() const { return state + "/history-v1.json"; }
    std::string observationFile() const { return state + "/app-observations-v1.json"; }
};

} // namespace ostrel::testing
