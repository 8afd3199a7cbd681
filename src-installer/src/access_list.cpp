#include "access_list.hpp"

namespace vl {

shell::AccessTables build_access_tables() {
  shell::AccessTables tables;
  for (std::string_view key : GRANTED_COMMANDS) {
    shell::CommandGrant grant;
    grant.origin = shell::CommandOrigin::local();
    grant.window_patterns = {std::string(SETUP_WINDOW_LABEL)};
    tables.allowed[std::string(key)].push_back(std::move(grant));
  }
  tables.own_commands_gated = false;
  return tables;
}

}  // namespace vl
