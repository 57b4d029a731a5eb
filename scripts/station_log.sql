-- The shared station record: every change any station of the line made to a camera.
-- Create it once on the MAC database's server, as an administrator:
--   mysql -u root < scripts/station_log.sql
-- and give the stations' account the right to add rows, e.g.
--   GRANT SELECT, INSERT ON lanprobe.station_log TO 'oiypzj095'@'%';
CREATE DATABASE IF NOT EXISTS lanprobe CHARACTER SET utf8mb4;
CREATE TABLE IF NOT EXISTS lanprobe.station_log (
    id        BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
    uid       CHAR(32)     NOT NULL,  -- the record's own id: a record sent twice is stored once
    time      VARCHAR(40)  NOT NULL,  -- ISO 8601 local time with offset
    station   VARCHAR(255) NOT NULL,
    operation VARCHAR(64)  NOT NULL,
    ip        VARCHAR(64)  NOT NULL,
    mac       VARCHAR(64)  NOT NULL,
    `old`     TEXT         NOT NULL,
    `new`     TEXT         NOT NULL,
    result    VARCHAR(16)  NOT NULL,
    detail    TEXT         NOT NULL,
    UNIQUE KEY uid (uid),
    KEY mac (mac),
    KEY time (time)
) CHARACTER SET utf8mb4;
