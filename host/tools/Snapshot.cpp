/*
 * Compares two folders of pictures by way of their manifests and turns the outcome into a report.
 * compareSnapshots walks the reference list first, trying a cheap comparison of bytes before it
 * asks the backend to compare pixels, then walks the drawn list for pictures without a reference.
 * Both walks add to the same counters and the same list of items, which end up in the report.
 * junitXml works from that report alone, so it needs neither the folders nor the backend.
 */
#include "host/tools/Snapshot.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Markup.h"

namespace host {

using platform::json::Json;

namespace {

// A missing file and a text that does not parse both end as the same kind of error with the folder
// in its message, so callers have one type to handle.
Json readManifest(const std::filesystem::path& directory) {
    std::ifstream in(directory / "manifest.json", std::ios::binary);
    if (!in) throw platform::foundation::Error::failed("no manifest.json in " + directory.string());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return platform::json::parse(text);
    } catch (const platform::json::DecodingError& e) {
        throw platform::foundation::Error::failed("the manifest in " + directory.string() +
                                                  " does not read: " + e.what());
    }
}

// The files a manifest lists; only plain names inside its folder count.
std::vector<std::string> filesOf(const Json& manifest, const std::filesystem::path& directory) {
    std::vector<std::string> files;
    const auto pictures = manifest.find("pictures");
    if (pictures == manifest.end() || !pictures->is_array()) {
        throw platform::foundation::Error::failed("the manifest in " + directory.string() + " lists no pictures");
    }
    for (const auto& picture : *pictures) {
        const auto file = picture.find("file");
        // An entry without a file name is passed over, while a manifest without a list of pictures
        // throws above.
        if (file == picture.end() || !file->is_string()) continue;
        const std::string name = file->get<std::string>();
        // The name is later joined to the reference, actual and report folders, so one such as
        // "../a.png" would lead out of them. A skipped entry is neither compared nor counted.
        if (name.empty() || name.find('/') != std::string::npos || name.rfind("..", 0) == 0) continue;
        files.push_back(name);
    }
    return files;
}

// Whether two files hold the same bytes; false when either cannot be read.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    const auto size = std::filesystem::file_size(a, error);
    // The checks run left to right: the error of the first call is looked at before the second
    // call overwrites it. Files of different sizes are told apart here without reading them.
    if (error || std::filesystem::file_size(b, error) != size || error) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::array<char, 65536> x{}, y{};
    // A short read sets the end-of-file and fail bits, which ends the loop after its bytes are
    // compared: 70000 bytes are read as 65536 and 4464. A file of exactly 65536 bytes needs one
    // more read, which brings 0 bytes and leaves through the break.
    while (first && second) {
        first.read(x.data(), x.size());
        second.read(y.data(), y.size());
        if (first.gcount() != second.gcount() || !std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) {
            return false;
        }
        if (first.gcount() == 0) break;
    }
    // Only reaching the end of both files counts as equal. A file that did not open has its fail
    // bit set but not its end-of-file bit, so it gives false here.
    return first.eof() && second.eof();
}

} // namespace

SnapshotResult compareSnapshots(const std::filesystem::path& references, const std::filesystem::path& actual,
                                int tolerance, const std::filesystem::path& reportDirectory,
                                const platform::ui::RenderBackend& backend) {
    // Both manifests are read before the report folder is made, so a bad one throws without
    // leaving an empty folder behind.
    const auto expectedFiles = filesOf(readManifest(references), references);
    const auto drawnFiles = filesOf(readManifest(actual), actual);
    // The sets serve only for lookups; the loops go over the vectors, so the report keeps the
    // order of the manifests.
    const std::set<std::string> drawn(drawnFiles.begin(), drawnFiles.end());
    const std::set<std::string> expected(expectedFiles.begin(), expectedFiles.end());
    std::error_code error;
    std::filesystem::create_directories(reportDirectory, error);

    SnapshotResult result;
    Json pictures = Json::array();
    // Marks and counts a failure, but does not add the item to the list: each caller does that
    // afterwards, once the item is complete.
    const auto fail = [&](Json& item, std::string reason) {
        item["passed"] = false;
        item["reason"] = std::move(reason);
        ++result.failed;
    };
    for (const auto& file : expectedFiles) {
        ++result.compared;
        Json item = Json::object({{"file", file}});
        if (!drawn.count(file)) {
            fail(item, "the variant is not drawn any more");
            pictures.push_back(std::move(item));
            continue;
        }
        // Drawing is deterministic to the byte: a picture the same as its reference is not decoded.
        if (sameBytes(references / file, actual / file)) {
            // The zeros give this item the same fields as one the backend compared.
            item["largestDifference"] = 0;
            item["differingPixels"] = 0;
            item["passed"] = true;
            pictures.push_back(std::move(item));
            continue;
        }
        // The report files take their names from the picture: "a.png" gives "a.diff.png",
        // "a.side-by-side.png" and, on failure, "a.actual.png".
        const auto stem = std::filesystem::path(file).stem().string();
        const auto diff = reportDirectory / (stem + ".diff.png");
        const auto sideBySide = reportDirectory / (stem + ".side-by-side.png");
        const auto compared = backend.compareImages(references / file, actual / file, tolerance, diff, sideBySide);
        // When the comparison itself failed, a default value fills the two fields below, and the
        // error is reported as the reason.
        const auto comparison = compared ? *compared : platform::ui::RenderBackend::ImageComparison{};
        item["largestDifference"] = comparison.largestDifference;
        item["differingPixels"] = comparison.differingPixels;
        // The order matters: the numbers mean something only if the comparison ran, and a changed
        // size is named as such rather than as a count of pixels.
        if (!compared) {
            fail(item, compared.error());
        } else if (!comparison.sameSize) {
            fail(item, "the picture's size changed");
        } else if (comparison.differingPixels > 0) {
            fail(item, std::to_string(comparison.differingPixels) + " pixels differ by more than " +
                           std::to_string(tolerance));
        } else {
            item["passed"] = true;
        }
        // The paths are listed only if the comparison ran, since without one there is no diff to
        // point at.
        if (!item["passed"].get<bool>() && compared) {
            std::filesystem::copy_file(actual / file, reportDirectory / (stem + ".actual.png"),
                                       std::filesystem::copy_options::overwrite_existing, error);
            item["actual"] = (reportDirectory / (stem + ".actual.png")).string();
            item["diff"] = diff.string();
            item["sideBySide"] = sideBySide.string();
        }
        pictures.push_back(std::move(item));
    }
    for (const auto& file : drawnFiles) {
        if (expected.count(file)) continue;
        // A new picture counts as compared too, so `failed` cannot exceed `compared`. With 10
        // references, one of them no longer drawn, and one new picture, 11 are compared and at
        // least 2 fail.
        ++result.compared;
        Json item = Json::object({{"file", file}});
        fail(item, "a new variant with no reference (record again)");
        pictures.push_back(std::move(item));
    }
    result.report = Json::object({{"references", references.string()},
                                  {"tolerance", tolerance},
                                  {"compared", result.compared},
                                  {"failed", result.failed},
                                  {"pictures", std::move(pictures)}});
    return result;
}

// The two counts fall back to 0 when absent, but "pictures" has to be in the report.
std::string junitXml(const Json& report) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuite name=\"snapshots\" tests=\"" + std::to_string(report.value("compared", 0)) + "\" failures=\"" +
           std::to_string(report.value("failed", 0)) + "\">\n";
    for (const auto& picture : report.at("pictures")) {
        // The name and the reason stand inside quoted attributes, so markup characters in them
        // must be escaped for the XML to parse.
        xml += "  <testcase classname=\"snapshot\" name=\"" +
               platform::foundation::escapedMarkup(picture.value("file", "")) + "\"";
        // A picture without a "passed" field is reported as a failure.
        if (picture.value("passed", false)) {
            xml += "/>\n";
        } else {
            xml += "><failure message=\"" + platform::foundation::escapedMarkup(picture.value("reason", "")) +
                   "\"/></testcase>\n";
        }
    }
    xml += "</testsuite>\n";
    return xml;
}

} // namespace host
