#pragma once

// The system's file and folder pickers, as the display backend creates them
// for an owner window. Their operations come with the pickers themselves.

class OpenFileDialog
{
public:
	virtual ~OpenFileDialog() = default;
};

class SaveFileDialog
{
public:
	virtual ~SaveFileDialog() = default;
};

class OpenFolderDialog
{
public:
	virtual ~OpenFolderDialog() = default;
};
