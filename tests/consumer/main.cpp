// Builds against the installed headers and libraries only.
#include "platform/UTF8String.h"
#include "quenasset_converters/Export.h"

#include <cstdio>

int main() {
    using morvane::platform::core::string::UTF8String;
    UTF8String text("quen");
    text.concat("asset");
    if (text.compare("quenasset") != 0) {
        std::puts("consumer: platform strings misbehave");
        return 1;
    }
    std::puts("consumer: linked the installed module");
    return 0;
}
