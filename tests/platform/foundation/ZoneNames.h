#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The names of every zone and link in the system's tz database.
inline std::vector<std::string> zoneNames() {
    std::ifstream source("/usr/share/zoneinfo/tzdata.zi");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(source, line)) {
        std::istringstream words(line);
        std::string kind, first, second;
        words >> kind >> first >> second;
        if (kind == "Z") names.push_back(first);
        if (kind == "L") names.push_back(second);
    }
    return names;
}
