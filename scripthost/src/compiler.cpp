// Compiling a script: its text through the lexer, the parser and the resolver
// (compiler.h) into the tree that the interpreter runs.
#include "compiler.h"

namespace vbs {

Script::Script(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Script::~Script() = default;
const std::string& Script::name() const { return impl_->name; }
bool Script::hasProcedure(std::string_view name) const { return impl_->procIndex.count(lowerAscii(name)) != 0; }

std::shared_ptr<const Script> Script::compile(std::string_view text, std::string name) {
    auto impl = std::make_unique<Impl>();
    impl->name = std::move(name);
    impl->global.name = "<global>";
    // Skip a UTF-8 byte order mark.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    compiling::Declarations declared = compiling::parse(compiling::lex(text, impl->name), *impl);
    compiling::resolve(*impl, declared);
    return std::shared_ptr<const Script>(new Script(std::move(impl)));
}

}  // namespace vbs
