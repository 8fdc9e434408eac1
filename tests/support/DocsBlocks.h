// The shell code blocks of the user's pages (README.md and docs/*.md), so that
// tests can run or check the commands as a user copies them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zandrel::testing {

// The pages, README.md first, then docs/*.md by name.
inline std::vector<std::filesystem::path> userPages() {
    const std::filesystem::path root(ZANDREL_SOURCE_DIR);
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    std::ranges::sort(pages);
    pages.insert(pages.begin(), root / "README.md");
    return pages;
}

// The text of each "```sh" block of the page, in page order.
inline std::vector<std::string> shBlocks(const std::filesystem::path& page) {
    const std::string doc = fileText(page);
    const std::string open = "```sh\n";
    std::vector<std::string> blocks;
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at)) {
        const size_t begin = at + open.size();
        const size_t end = doc.find("\n```", begin - 1);
        if (end == std::string::npos) break;
        blocks.push_back(doc.substr(begin, end + 1 - begin));
        at = end + 4;
    }
    return blocks;
}

// The first block of the page that holds every one of the texts; empty when
// none does.
inline std::string shBlockWith(const std::filesystem::path& page, const std::vector<std::string>& texts) {
    for (const std::string& block : shBlocks(page))
        if (std::ranges::all_of(texts, [&](const std::string& t) { return block.find(t) != std::string::npos; }))
            return block;
    return "";
}

}  // namespace zandrel::testing
