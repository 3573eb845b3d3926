// The built-in formatting functions (declared in builtins.h, each one row of builtins() in
// builtins.cpp): a number as text with the digits, sign and grouping asked for, in the
// thread's locale.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins.h"

namespace vbs::builtin {

Value fFormatNumber(Context&, Args a) {
    double d = a[0].toDouble();
    std::int32_t digits = missing(a, 1) || a[1].toLong() == -1 ? 2 : a[1].toLong();
    if (digits < 0) raise(5);
    bool leadingZero = missing(a, 2) || a[2].toLong() != 0;
    bool parens = !missing(a, 3) && a[3].toLong() == -1;
    bool group = missing(a, 4) || a[4].toLong() != 0;
    int locale = currentLocale();
    char decimal = locale == 1031 ? ',' : '.', sep = locale == 1031 ? '.' : ',';
    // Round half away from zero, as the formatting functions do.
    std::string ip, fp;
    bool rounded = false;  // the number rounded is not zero
    if (a[0].type() == Type::Currency) {
        // Currency by its ten-thousandths, every digit kept.
        Int128 units = a[0].rawInt();
        if (units < 0) units = -units;
        if (digits < 4) {
            Int128 unit = 1;
            for (int k = digits; k < 4; ++k) unit *= 10;
            units = (units + unit / 2) / unit * unit;
        }
        const auto whole = static_cast<std::uint64_t>(units / 10000);
        std::string decimals = std::to_string(static_cast<std::uint64_t>(units % 10000 + 10000)).substr(1);
        decimals.resize(static_cast<std::size_t>(digits), '0');
        ip = std::to_string(whole);
        fp = decimals;
        rounded = units != 0;
    } else {
        double scale = std::pow(10.0, digits);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", std::fabs(d) * scale);
        double r = std::round(std::strtod(buf, nullptr)) / scale;
        std::snprintf(buf, sizeof buf, "%.*f", digits, r);
        std::string s = buf;
        ip = s.substr(0, s.find('.'));
        fp = digits ? s.substr(s.find('.') + 1) : "";
        rounded = r != 0;
    }
    if (!leadingZero && ip == "0" && digits) ip.clear();
    if (group && ip.size() > 3) {
        std::string g;
        int cnt = 0;
        for (std::size_t i = ip.size(); i > 0; --i) {
            g.insert(g.begin(), ip[i - 1]);
            if (++cnt % 3 == 0 && i > 1) g.insert(g.begin(), sep);
        }
        ip = g;
    }
    std::string out = ip + (digits ? std::string(1, decimal) + fp : "");
    bool neg = d < 0 && rounded;
    if (neg) out = parens ? "(" + out + ")" : "-" + out;
    return str(out);
}

}  // namespace vbs::builtin
