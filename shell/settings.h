#pragma once
// The generator settings taken from the command line, and the package name.
#include <optional>
#include <string>

namespace quarn::shell {

// A text field is empty until its option is given; a variant field holds no value
// until its option is given, and text from then on (empty text for an empty value).
using TextField = std::string;
using VariantField = std::optional<std::string>;

struct GeneratorSettings {
    TextField HYCommonDb;
    TextField HYCommonDbUser;
    VariantField TavelinDb;
    TextField PyrrinDb;
    VariantField TavelinDbUser;
    TextField PyrrinDbUser;
    TextField LogFolder;
    TextField SchemeFolder;
    VariantField HostName;
    TextField KelvorVersion;
    VariantField DbServer;
    VariantField DbUser;
    TextField DbPwd;
    VariantField HYCommonPwd;
    VariantField TavelinPwd;
    TextField PyrrinPwd;
    TextField PackageName;
    // The product price generator's one additional setting (`/QUENDRA`).
    TextField QuendraDb;
};

// A variant field used as text: an unset field reads as empty text.
inline std::string text(const VariantField& f) { return f.value_or(std::string()); }
inline const std::string& text(const TextField& f) { return f; }

// Job literal, "_", KelvorVersion, "_", HostName; nothing trimmed or validated.
inline std::string composePackageName(const std::string& jobLiteral, const GeneratorSettings& s) {
    return jobLiteral + "_" + s.KelvorVersion + "_" + text(s.HostName);
}

}  // namespace quarn::shell
