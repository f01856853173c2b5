-- What parvane.msi needs and wixl cannot write, in the package's own tables (build-installers
-- runs each statement with msibuild, @NAME@ replaced by the package's property NAME).
-- The preset: [main] ServerName in %ProgramData%\Parvane\parvane.ini, written with the profile
-- functions (the format the client reads), removed with the package.
CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL LOCALIZABLE, `DirProperty` CHAR(72), `Section` CHAR(96) NOT NULL LOCALIZABLE, `Key` CHAR(128) NOT NULL LOCALIZABLE, `Value` CHAR(255) NOT NULL LOCALIZABLE, `Action` SHORT NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `IniFile`)
INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_`) VALUES ('Preset', 'parvane.ini', 'PRESETDIR', 'main', 'ServerName', '[SERVERNAME]', 0, 'Preset')
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveIniValues', 3100)
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteIniValues', 5100)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PresetFile', 'Preset', 'parvane.ini', 'PRESETDIR', 2)
-- The options' components.
UPDATE `Component` SET `Condition` = 'SERVERNAME' WHERE `Component` = 'Preset'
UPDATE `Component` SET `Condition` = 'AUTOSTART <> "0"' WHERE `Component` = 'Autostart'
-- The options reach the installation when a group policy or a user without rights starts it.
UPDATE `Property` SET `Value` = 'REPLACEDVERSIONS;NEWERVERSION;SERVERNAME;AUTOSTART' WHERE `Property` = 'SecureCustomProperties'
-- Any earlier version and a package of this version built again are replaced: wixl leaves out
-- the inclusive maximum (512).
DELETE FROM `Upgrade` WHERE `ActionProperty` = 'REPLACEDVERSIONS'
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('@UpgradeCode@', '0.0.0', '@ProductVersion@', 768, 'REPLACEDVERSIONS')
