// quarn_vbs FILE.vbs: runs a standalone script. WScript.Echo prints a line on
// stdout; a syntax or run-time error prints one line on stderr and exits with 1.
#include <fstream>
#include <iostream>
#include <sstream>

#include "vbs/vbs.h"

namespace {

class WScript final : public vbs::Object {
 public:
  std::string typeName() const override { return "Object"; }
  int memberId(std::string_view name) const override {
    if (name.size() == 4 && (name[0] == 'e' || name[0] == 'E') && vbsEq(name, "echo")) return 0;
    if (vbsEq(name, "quit")) return 1;
    return -1;
  }
  vbs::Value invoke(vbs::Context&, int id, std::span<vbs::Value> args, bool) override {
    if (id == 1) {
      std::cout.flush();
      std::exit(args.empty() ? 0 : static_cast<int>(args[0].toLong()));
    }
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i) line += ' ';
      line += args[i].isNull() ? std::string("Null") : args[i].toString();
    }
    std::cout << line << '\n';
    return {};
  }

 private:
  static bool vbsEq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quarn_vbs FILE.vbs\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "quarn_vbs: cannot open script file '" << argv[1] << "'\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    auto script = vbs::Script::compile(text.str(), argv[1]);
    vbs::Context ctx(script);
    ctx.define("WScript", vbs::Value(std::make_shared<WScript>()));
    ctx.start();
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
