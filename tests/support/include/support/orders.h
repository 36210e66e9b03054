// Every order of a test's inputs, for checks that no order of lists, options or files changes a verdict.
#pragma once

#include <support/files.h>

#include <algorithm>
#include <array>

namespace test {

template <class T>
std::vector<std::vector<T>> Orders(std::vector<T> items)
{
    std::sort(items.begin(), items.end());
    std::vector<std::vector<T>> orders;
    do
        orders.push_back(items);
    while (std::next_permutation(items.begin(), items.end()));
    return orders;
}

/// The files in their order given to a command in two ways: as `option` repeated, and as one `option` that names a
/// copy of them in `folder`, under names that sort in that order (fewer than ten). Each argument starts with a space.
inline std::array<std::string, 2> GivenInOrder(const std::string& option, const std::vector<std::string>& paths,
                                               const TempFolder& folder)
{
    std::string repeated;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        repeated.append(" ").append(option).append(" ").append(paths[i]);
        const std::string name = paths[i].substr(paths[i].rfind('/') + 1);
        WriteFile(folder / (std::to_string(i) + '-' + name), ReadFile(paths[i]));
    }
    return {repeated, " " + option + " " + folder.Path()};
}

/// Calls `check` with the arguments that give the files `names` below `top` in every order, each both ways of
/// GivenInOrder.
template <class Check>
void GiveInEveryOrder(const std::string& option, const std::string& top, const std::vector<std::string>& names,
                      const Check& check)
{
    for (std::vector<std::string> order : Orders(names))
    {
        for (std::string& name : order)
            name.insert(0, top);
        const TempFolder folder;
        for (const std::string& arguments : GivenInOrder(option, order, folder))
            check(arguments);
    }
}

} // namespace test
