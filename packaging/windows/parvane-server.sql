-- What parvane-server.msi needs and wixl cannot write, in the package's own tables
-- (build-installers runs each statement with msibuild, @NAME@ replaced by the package's
-- property NAME).
-- The service's log files go with the package, and %ProgramData%\Parvane when nothing else is
-- left in it (wixl's RemoveFolder takes no other directory than its component's).
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('LogFiles', 'Logs', '*', 'LOGSDIR', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `DirProperty`, `InstallMode`) VALUES ('DataFolder', 'Logs', 'DATADIR', 2)
-- Any earlier version and a package of this version built again are replaced: wixl leaves out
-- the inclusive maximum (512).
DELETE FROM `Upgrade` WHERE `ActionProperty` = 'REPLACEDVERSIONS'
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('@UpgradeCode@', '0.0.0', '@ProductVersion@', 768, 'REPLACEDVERSIONS')
