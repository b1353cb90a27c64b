// Prints what any program on the accessibility bus reads of another program's widgets: for each
// accessible object of the program with the given process id, one line with its role, name,
// description and text. Usage: accessible_tree_app PID

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string oneLine(const char *text)
{
    std::string line = text != nullptr ? text : "";
    for (char &c : line)
        if (c == '\n')
            c = ' ';
    return line;
}

std::string take(gchar *text)
{
    std::string kept = oneLine(text);
    g_free(text);
    return kept;
}

void walk(AtspiAccessible *node, int depth)
{
    // Deep enough for any window of ours; a cycle in a broken tree ends here.
    if (node == nullptr || depth > 60)
        return;
    const std::string role = take(atspi_accessible_get_role_name(node, nullptr));
    const std::string name = take(atspi_accessible_get_name(node, nullptr));
    const std::string description = take(atspi_accessible_get_description(node, nullptr));
    std::string text;
    if (AtspiText *textual = atspi_accessible_get_text_iface(node)) {
        const gint count = atspi_text_get_character_count(textual, nullptr);
        text = take(atspi_text_get_text(textual, 0, count, nullptr));
        g_object_unref(textual);
    }
    std::printf("%*s%s | %s | %s | %s\n", depth * 2, "", role.c_str(), name.c_str(), description.c_str(),
                text.c_str());
    const gint children = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < children && i < 5000; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr);
        walk(child, depth + 1);
        if (child != nullptr)
            g_object_unref(child);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    const auto pid = guint(std::strtoul(argv[1], nullptr, 10));
    if (atspi_init() < 0)
        return 1;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    bool found = false;
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app != nullptr && atspi_accessible_get_process_id(app, nullptr) == pid) {
            found = true;
            walk(app, 0);
        }
        if (app != nullptr)
            g_object_unref(app);
    }
    g_object_unref(desktop);
    if (!found)
        std::fprintf(stderr, "no program with process id %u on the accessibility bus\n", pid);
    return found ? 0 : 1;
}
