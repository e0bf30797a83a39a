// Which addresses the URL opener may hand to the system's browser: https pages of the
// maker's web site (its host or any sub-domain of it), nothing else.
#pragma once

#include <string_view>

namespace kalemba {

bool url_allowed(std::string_view url, std::string_view site_host);

}  // namespace kalemba
