#include "model/appearance_settings.h"

#include "model/appearance_settings_fields.h"

using A = AppearanceSettings;

double A::checkedPadding() const { return checkedField<kAppearanceSettingsFields, &A::padding>(*this); }
double A::checkedBlurRadius() const { return checkedField<kAppearanceSettingsFields, &A::blurRadius>(*this); }
double A::checkedCornerRadius() const { return checkedField<kAppearanceSettingsFields, &A::cornerRadius>(*this); }
double A::checkedShadowRadius() const { return checkedField<kAppearanceSettingsFields, &A::shadowRadius>(*this); }
double A::checkedShadowOpacity() const { return checkedField<kAppearanceSettingsFields, &A::shadowOpacity>(*this); }

Json toJson(const AppearanceSettings& settings) { return kAppearanceSettingsFields.write(settings); }

AppearanceSettings appearanceSettingsFromJson(const Json& json) { return kAppearanceSettingsFields.read(json); }
