-- What parvane-server.msi needs and wixl cannot write, in the package's own tables
-- (build-installers runs each statement with msibuild, @NAME@ replaced by the package's
-- property NAME).
-- The service's log files go with the package: the log and the one before it, as the relay
-- names them (server/app/servicemanager_windows.cpp, filelog.cpp). By name, as Wine's Windows
-- Installer takes no wildcards.
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('Log', 'Logs', 'parvane-server.log', 'LOGSDIR', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('OldLog', 'Logs', 'parvane-server.log.old', 'LOGSDIR', 2)
-- Any earlier version and a package of this version built again are replaced: wixl leaves out
-- the inclusive maximum (512).
DELETE FROM `Upgrade` WHERE `ActionProperty` = 'REPLACEDVERSIONS'
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('@UpgradeCode@', '0.0.0', '@ProductVersion@', 768, 'REPLACEDVERSIONS')
