// What both systems' instance locks say when another process already holds the data folder.
#include "instance_lock.h"

namespace kalemba {

std::string held_by_another_message(const std::filesystem::path& folder, const std::string& holder) {
  // The folder as UTF-8 on either system (a Windows path is UTF-16).
  const std::u8string utf8 = folder.u8string();
  const std::string folder_text(utf8.begin(), utf8.end());
  return "Kalemba est déjà ouvert" + (holder.empty() ? std::string() : " (processus " + holder + ")") +
         " avec le dossier de données " + folder_text +
         ", mais sa fenêtre ne peut pas être montrée d'ici. Fermez-le" +
         (holder.empty() ? std::string() : " (ou terminez le processus " + holder + ")") +
         ", puis relancez Kalemba.";
}

}  // namespace kalemba
