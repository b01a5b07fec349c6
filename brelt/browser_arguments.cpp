/*
 * Splits the text on ASCII white space and compares each whole token exactly, so "--disable-gpu=1"
 * and "--Disable-GPU" do not count.
 */
#include "brelt/browser_arguments.h"

#include "core/ascii.h"

namespace brelt {

bool browser_arguments_disable_gpu(std::string_view arguments) {
    while (!arguments.empty()) {
        while (!arguments.empty() && core::is_ascii_whitespace(arguments.front())) arguments.remove_prefix(1);
        std::size_t end = 0;
        while (end < arguments.size() && !core::is_ascii_whitespace(arguments[end])) ++end;
        const std::string_view argument = arguments.substr(0, end);
        if (argument == "--disable-gpu" || argument == "--disable-gpu-compositing") return true;
        arguments.remove_prefix(end);
    }
    return false;
}

}  // namespace brelt
